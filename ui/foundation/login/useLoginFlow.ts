// Runs the sign-in flow: the reducer's state, the requests each form sends,
// the QR process and the pause before the app takes over.
import { useEffect, useReducer, useRef } from 'preact/hooks';
import { useLang } from '../../i18n';
import type { ElectronAPI } from '../bridge';
import type { EngineClient } from '../engine';
import type { LoginRecord } from '../types';
import { CODE_LENGTH } from './CodeBoxes';
import { failureText, floodAwareText } from './failure';
import { INITIAL_LOGIN, loginReducer, qrActive, type LoginEvent, type LoginState } from './loginFlow';
import { startQrProcess } from './qrProcess';

/** Pause on the finishing step before the app takes over. */
export const FINISH_DELAY_MS = 1500;

type Result = { status?: string; demo?: boolean; via_app?: boolean; type?: string; length?: number; user?: { phone?: string } } | undefined;

export interface LoginFlow {
  state: LoginState;
  dispatch: (event: LoginEvent) => void;
  /** Stores the API texts and moves on to the chosen method. */
  saveApi: () => void;
  sendCode: () => void;
  resend: () => void;
  verifyCode: () => void;
  verifyPassword: () => void;
}

export interface LoginFlowOptions {
  client: EngineClient;
  /** Where the API texts are kept; none outside the shell. */
  store: ElectronAPI['store'] | undefined;
  /** Receives the completed sign-in once the finishing pause is over. */
  onSignedIn: (record: LoginRecord) => void;
}

export function useLoginFlow({ client, store, onSignedIn }: LoginFlowOptions): LoginFlow {
  const { t } = useLang();
  const [state, dispatch] = useReducer(loginReducer, INITIAL_LOGIN);
  const latest = useRef({ t, onSignedIn });
  latest.current = { t, onSignedIn };
  const fail = (e: unknown) => dispatch({ type: 'failed', text: floodAwareText(latest.current.t, e) });

  // The QR process lives exactly as long as this state; leaving it cancels it.
  const qr = qrActive(state);
  useEffect(() => {
    if (!qr) return;
    dispatch({ type: 'qrStarted' });
    return startQrProcess({
      client,
      apiId: state.apiId,
      apiHash: state.apiHash,
      onUrl: (url) => dispatch({ type: 'qrUrl', url }),
      onDone: (result: Result) => {
        if (result?.status === 'password_required') dispatch({ type: 'passwordRequired' });
        else if (result?.status === 'authorized') dispatch({ type: 'authorized', phone: result.user?.phone });
      },
      onError: fail,
    });
  }, [qr, state.apiId, state.apiHash, state.qrRetry, client]);

  // Nothing is fetched during the pause; the record is handed over when it ends.
  useEffect(() => {
    if (state.step !== 'finishing') return;
    const record = { phone: state.finishedPhone, apiId: state.apiId, apiHash: state.apiHash };
    const timer = setTimeout(() => latest.current.onSignedIn(record), FINISH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [state.step]);

  const submit = async (work: () => Promise<void>) => {
    if (state.busy) return;
    dispatch({ type: 'busy', busy: true });
    try {
      await work();
    } finally {
      dispatch({ type: 'busy', busy: false });
    }
  };

  const saveApi = () =>
    void submit(async () => {
      if (!state.apiId || !state.apiHash) return;
      try {
        await store?.set('telegramApi', { apiId: state.apiId, apiHash: state.apiHash });
        dispatch({ type: 'apiSaved' });
      } catch (e) {
        fail(e);
      }
    });

  const sendCode = () =>
    void submit(async () => {
      if (!state.phone) return;
      try {
        const result: Result = await client.authStart(state.apiId, state.apiHash, state.phone);
        if (result?.status === 'code_sent' || result?.demo) dispatch({ type: 'codeSent', viaApp: !!result.via_app, codeType: result.type, codeLength: result.length });
      } catch (e) {
        fail(e);
      }
    });

  const resend = async () => {
    if (state.resending) return;
    dispatch({ type: 'resendStarted' });
    try {
      const result = (await client.authResend()) as Result;
      dispatch({ type: 'resent', info: latest.current.t('login.code.resentSms'), codeType: result?.type });
    } catch (e) {
      dispatch({ type: 'resendFailed', text: floodAwareText(latest.current.t, e) });
    }
  };

  const verifyCode = () =>
    void submit(async () => {
      const joined = state.code.join('');
      if (joined.length !== CODE_LENGTH) return;
      try {
        const result: Result = await client.authCode(joined);
        if (result?.status === 'password_required') dispatch({ type: 'passwordRequired' });
        else if (result?.status === 'authorized' || result?.demo) dispatch({ type: 'authorized' });
      } catch (e) {
        dispatch({ type: 'failed', text: failureText(e) || latest.current.t('login.error.invalidCode') });
      }
    });

  const verifyPassword = () =>
    void submit(async () => {
      if (!state.password) return;
      try {
        const result: Result = await client.authPassword(state.password);
        if (result?.status === 'authorized' || result?.demo) dispatch({ type: 'authorized', phone: result.user?.phone });
      } catch (e) {
        dispatch({ type: 'failed', text: failureText(e) || latest.current.t('login.error.invalidPassword') });
      }
    });

  return { state, dispatch, saveApi, sendCode, resend: () => void resend(), verifyCode, verifyPassword };
}
