// The sign-in flow as a pure state machine: the screen's state, the events its
// forms and the engine's answers raise, and the one transition function.
import { CODE_LENGTH } from './CodeBoxes';

/** Where the flow stands: credentials, one of the two methods, the code, the cloud password, finishing. */
export type LoginStep = 'api' | 'qr' | 'phone' | 'code' | 'password' | 'finishing';
export type LoginMethod = 'qr' | 'phone';

/** The fields typed as texts. */
export type LoginField = 'apiId' | 'apiHash' | 'phone' | 'password';

export interface LoginState {
  step: LoginStep;
  /** The chosen method; it decides the step list and where "Back" goes from the password. */
  method: LoginMethod;
  apiId: string;
  apiHash: string;
  phone: string;
  password: string;
  /** One text per code box. */
  code: string[];
  /** The login link drawn as a QR code, or '' while there is none. */
  qrText: string;
  /** The engine delivered the code through the Telegram app rather than SMS. */
  viaApp: boolean;
  /** How the code came, as the engine names it (app, sms, call, flash_call, missed_call, email, fragment...); '' when it did not say. */
  codeType: string;
  /** Digits of the code, as the engine announced them (0: not said). */
  codeLength: number;
  /** A form's request is outstanding. */
  busy: boolean;
  /** A resend is outstanding. */
  resending: boolean;
  error: string;
  info: string;
  /** Raised by "Try again"; a change starts the QR process afresh. */
  qrRetry: number;
  /** The phone handed to the app root once finished (set with the finishing step). */
  finishedPhone: string;
}

export type LoginEvent =
  | { type: 'edit'; field: LoginField; value: string }
  | { type: 'editCode'; value: string[] }
  /** A form's request went out / came back (whatever its outcome). */
  | { type: 'busy'; busy: boolean }
  /** A request failed; `text` is what the user reads. */
  | { type: 'failed'; text: string }
  | { type: 'apiSaved' }
  | { type: 'switchMethod'; method: LoginMethod }
  | { type: 'back' }
  | { type: 'qrStarted' }
  | { type: 'qrUrl'; url: string }
  | { type: 'qrRetry' }
  | { type: 'codeSent'; viaApp: boolean; codeType?: string; codeLength?: number }
  | { type: 'resendStarted' }
  | { type: 'resent'; info: string; codeType?: string }
  | { type: 'resendFailed'; text: string }
  | { type: 'passwordRequired' }
  /** Signed in; `phone` is the one the finishing request returned, if any. */
  | { type: 'authorized'; phone?: string };

export const INITIAL_LOGIN: LoginState = {
  step: 'api',
  method: 'qr',
  apiId: '',
  apiHash: '',
  phone: '',
  password: '',
  code: Array(CODE_LENGTH).fill(''),
  qrText: '',
  viaApp: false,
  codeType: '',
  codeLength: 0,
  busy: false,
  resending: false,
  error: '',
  info: '',
  qrRetry: 0,
  finishedPhone: '',
};

/** The step "Back" leads to; the API step and finishing have none. */
function previousStep(state: LoginState): LoginStep {
  switch (state.step) {
    case 'qr':
    case 'phone':
      return 'api';
    case 'code':
      return 'phone';
    case 'password':
      return state.method === 'qr' ? 'qr' : 'code';
    default:
      return state.step;
  }
}

/** The next state of the flow. Typed texts stay for the life of the screen. */
export function loginReducer(state: LoginState, event: LoginEvent): LoginState {
  switch (event.type) {
    case 'edit':
      return { ...state, [event.field]: event.value };
    case 'editCode':
      return { ...state, code: event.value };
    case 'busy':
      return { ...state, busy: event.busy };
    case 'failed':
      return { ...state, error: event.text };
    case 'apiSaved':
      return { ...state, step: state.method, error: '' };
    case 'switchMethod':
      if (state.step !== 'qr' && state.step !== 'phone' && state.step !== 'code') return state;
      return {
        ...state,
        step: event.method,
        method: event.method,
        error: '',
        info: state.step === 'code' ? '' : state.info,
      };
    case 'back':
      return { ...state, step: previousStep(state) };
    case 'qrStarted':
      return { ...state, qrText: '', error: '' };
    case 'qrUrl':
      return { ...state, qrText: event.url };
    case 'qrRetry':
      return { ...state, error: '', qrRetry: state.qrRetry + 1 };
    case 'codeSent':
      return { ...state, step: 'code', viaApp: event.viaApp, codeType: event.codeType || '', codeLength: event.codeLength || 0, info: '', error: '' };
    case 'resendStarted':
      return { ...state, resending: true, error: '', info: '' };
    case 'resent':
      return { ...state, resending: false, viaApp: false, codeType: event.codeType || '', info: event.info };
    case 'resendFailed':
      return { ...state, resending: false, error: event.text };
    case 'passwordRequired':
      return { ...state, step: 'password', error: '' };
    case 'authorized':
      return { ...state, step: 'finishing', finishedPhone: event.phone || state.phone };
  }
}

/** Whether the QR process runs in this state (it restarts when the credentials or the retry counter change). */
export function qrActive(state: LoginState): boolean {
  return state.step === 'qr' && !!state.apiId && !!state.apiHash;
}
