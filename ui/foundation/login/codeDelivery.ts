// Which text tells the user where their code went, from how the engine says it was sent.

/** The text key (and its values) of the code step's blurb for a code sent by `codeType`. */
export function codeDeliveryText(state: { viaApp: boolean; codeType: string; codeLength: number; phone: string }): { key: string; params?: Record<string, unknown> } {
  switch (state.codeType) {
    case 'app':
      return { key: 'login.code.sentViaApp' };
    case 'call':
      return { key: 'login.code.sentViaCall', params: { phone: state.phone } };
    case 'flash_call':
      return { key: 'login.code.sentViaFlashCall', params: { phone: state.phone } };
    case 'missed_call':
      return { key: 'login.code.sentViaMissedCall', params: { phone: state.phone, n: state.codeLength || 5 } };
    case 'email':
      return { key: 'login.code.sentViaEmail' };
    case 'fragment':
      return { key: 'login.code.sentViaFragment' };
    case '':
      return state.viaApp ? { key: 'login.code.sentViaApp' } : { key: 'login.code.sentViaSms', params: { phone: state.phone } };
    default:
      // sms, firebase, sms_word, sms_phrase and any later kind of SMS.
      return { key: 'login.code.sentViaSms', params: { phone: state.phone } };
  }
}
