// Connects the user's Telegram account by QR code or by phone code, with the
// cloud password when two-step verification is on.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLang } from '../../i18n';
import { getElectronAPI } from '../bridge';
import { useEngineClient } from '../engine';
import { bg, color, font, tint, white } from '../theme';
import type { LoginRecord } from '../types';
import { ensureBaseStyles } from '../style/globalStyle';
import { CodeBoxes, CODE_LENGTH } from './CodeBoxes';
import { failureText, floodAwareText } from './failure';
import { QrCode } from './QrCode';
import { startQrProcess } from './qrProcess';
import { stepKeys, stepPosition, type LoginMethod, type LoginStep } from './steps';
import { Blurb, Button, Buttons, ErrorLine, Field, InfoLine, Link, Spinner, Title } from './parts';

/** The phone a demo sign-in shows. */
export const DEMO_PHONE = '+7 912 345 67 89';
/** Pause on the finishing step before the app takes over. */
export const FINISH_DELAY_MS = 1500;
const PORTAL = 'my.telegram.org';

export interface LoginScreenProps {
  /** Hands the completed sign-in to the app root. */
  onSignedIn: (record: LoginRecord) => void;
}

type Result = { status?: string; demo?: boolean; via_app?: boolean; user?: { phone?: string } } | undefined;

export function LoginScreen({ onSignedIn }: LoginScreenProps) {
  ensureBaseStyles();
  const { t } = useLang();
  const client = useEngineClient();
  const [step, setStep] = useState<LoginStep>(0);
  const [method, setMethod] = useState<LoginMethod>('qr');
  const [apiId, setApiId] = useState('');
  const [apiHash, setApiHash] = useState('');
  const [phone, setPhone] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState<string[]>(() => Array(CODE_LENGTH).fill(''));
  const [qrText, setQrText] = useState('');
  const [viaApp, setViaApp] = useState(false);
  const [busy, setBusy] = useState(false);
  const [resending, setResending] = useState(false);
  const [error, setError] = useState('');
  const [info, setInfo] = useState('');
  const [retry, setRetry] = useState(0);
  const finishTimer = useRef<ReturnType<typeof setTimeout>>();
  const signedIn = useRef(onSignedIn);
  signedIn.current = onSignedIn;

  useEffect(() => () => clearTimeout(finishTimer.current), []);

  const finish = (resultPhone: string | undefined) => {
    setStep(4);
    const record = { phone: resultPhone || phone, apiId, apiHash };
    finishTimer.current = setTimeout(() => signedIn.current(record), FINISH_DELAY_MS);
  };

  // The QR process lives exactly as long as this state; leaving it cancels it.
  const qrActive = step === 1 && method === 'qr' && !!apiId && !!apiHash;
  useEffect(() => {
    if (!qrActive) return;
    setQrText('');
    setError('');
    return startQrProcess({
      client,
      apiId,
      apiHash,
      onUrl: setQrText,
      onDone: (result: Result) => {
        if (result?.status === 'password_required') setStep(3);
        else if (result?.status === 'authorized') finish(result.user?.phone);
      },
      onError: (e) => setError(floodAwareText(t, e)),
    });
    // `finish` and `t` are read when the loop ends; they must not restart it.
  }, [qrActive, apiId, apiHash, retry, client]);

  const submit = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const saveApi = () =>
    submit(async () => {
      if (!apiId || !apiHash) return;
      try {
        await getElectronAPI()?.store.set('telegramApi', { apiId, apiHash });
        setError('');
        setStep(1);
      } catch (e) {
        setError(floodAwareText(t, e));
      }
    });

  const sendCode = () =>
    submit(async () => {
      if (!phone) return;
      try {
        const result: Result = await client.authStart(apiId, apiHash, phone);
        if (result?.status === 'code_sent' || result?.demo) {
          setViaApp(!!result.via_app);
          setInfo('');
          setError('');
          setStep(2);
        }
      } catch (e) {
        setError(floodAwareText(t, e));
      }
    });

  const resend = async () => {
    if (resending) return;
    setError('');
    setInfo('');
    setResending(true);
    try {
      await client.authResend();
      setViaApp(false);
      setInfo(t('login.code.resentSms'));
    } catch (e) {
      setError(floodAwareText(t, e));
    } finally {
      setResending(false);
    }
  };

  const verifyCode = () =>
    submit(async () => {
      const joined = code.join('');
      if (joined.length !== CODE_LENGTH) return;
      try {
        const result: Result = await client.authCode(joined);
        if (result?.status === 'password_required') {
          setError('');
          setStep(3);
        } else if (result?.status === 'authorized' || result?.demo) finish(undefined);
      } catch (e) {
        setError(failureText(e) || t('login.error.invalidCode'));
      }
    });

  const verifyPassword = () =>
    submit(async () => {
      if (!password) return;
      try {
        const result: Result = await client.authPassword(password);
        if (result?.status === 'authorized' || result?.demo) finish(result.user?.phone);
      } catch (e) {
        setError(failureText(e) || t('login.error.invalidPassword'));
      }
    });

  const keys = stepKeys(method);
  const position = stepPosition(method, step);

  let form;
  if (step === 0) {
    form = (
      <div>
        <Title>{t('login.api.title')}</Title>
        <Blurb>
          {t('login.api.blurbBefore')}
          <span style={{ color: color.accent, cursor: 'pointer' }} onClick={() => void getElectronAPI()?.openExternal(`https://${PORTAL}`)?.catch(() => {})}>
            {PORTAL}
          </span>
          {t('login.api.blurbAfter')}
        </Blurb>
        <Field label={t('login.api.idLabel')} testId="api-id" placeholder="12345678" value={apiId} onInput={setApiId} onEnter={() => void saveApi()} />
        <Field label={t('login.api.hashLabel')} testId="api-hash" placeholder="a1b2c3d4e5f6..." value={apiHash} onInput={setApiHash} onEnter={() => void saveApi()} />
        <ErrorLine text={error} />
        <Buttons>
          <Button primary testId="login-continue" disabled={busy} onClick={() => void saveApi()}>
            {busy ? t('login.button.validating') : t('login.button.continue')}
          </Button>
        </Buttons>
      </div>
    );
  } else if (step === 1 && method === 'qr') {
    form = (
      <div>
        <Title>{t('login.qr.title')}</Title>
        <Blurb>{t('login.qr.blurb')}</Blurb>
        <div style={{ display: 'flex', gap: 20, alignItems: 'center' }}>
          <div style={{ width: 220, height: 220, flex: '0 0 220px', display: 'flex', alignItems: 'center', justifyContent: 'center', borderRadius: 10, background: white(0.03) }}>
            {qrText ? (
              <QrCode text={qrText} />
            ) : (
              <div style={{ textAlign: 'center', font: `11px ${font.mono}`, color: white(0.5) }}>
                <Spinner />
                <div style={{ marginTop: 10 }}>{t('login.qr.loading')}</div>
              </div>
            )}
          </div>
        </div>
        <ol style={{ margin: '18px 0 0', paddingLeft: 18, fontSize: 12.5, lineHeight: 1.8, color: white(0.7) }}>
          <li>{t('login.qr.step1')}</li>
          <li>{t('login.qr.step2')}</li>
          <li>{t('login.qr.step3')}</li>
        </ol>
        <ErrorLine text={error} />
        {error && (
          <Link
            testId="qr-retry"
            onClick={() => {
              setError('');
              setRetry((n) => n + 1);
            }}
          >
            {t('login.qr.retry')}
          </Link>
        )}
        <Link
          testId="use-phone"
          onClick={() => {
            setMethod('phone');
            setError('');
          }}
        >
          {t('login.qr.usePhone')}
        </Link>
        <Buttons>
          <Button onClick={() => setStep(0)}>{t('login.button.back')}</Button>
        </Buttons>
      </div>
    );
  } else if (step === 1) {
    form = (
      <div>
        <Title>{t('login.phone.title')}</Title>
        <Blurb>{t('login.phone.blurb')}</Blurb>
        <Field
          testId="phone"
          placeholder={DEMO_PHONE}
          value={phone}
          onInput={setPhone}
          focus
          onEnter={() => void sendCode()}
        />
        <Link
          testId="use-qr"
          onClick={() => {
            setMethod('qr');
            setError('');
          }}
        >
          {t('login.phone.useQr')}
        </Link>
        <ErrorLine text={error} />
        <Buttons>
          <Button onClick={() => setStep(0)}>{t('login.button.back')}</Button>
          <Button primary testId="send-code" disabled={busy} onClick={() => void sendCode()}>
            {busy ? t('login.button.sending') : t('login.phone.sendCode')}
          </Button>
        </Buttons>
      </div>
    );
  } else if (step === 2) {
    form = (
      <div>
        <Title>{t('login.code.title')}</Title>
        <Blurb>{viaApp ? t('login.code.sentViaApp') : t('login.code.sentViaSms', { phone })}</Blurb>
        <CodeBoxes value={code} onChange={setCode} onSubmit={() => void verifyCode()} />
        <Link
          onClick={() => {
            setMethod('qr');
            setError('');
            setInfo('');
            setStep(1);
          }}
        >
          {t('login.code.useQr')}
        </Link>
        <p style={{ margin: '10px 0 0', fontSize: 11.5, lineHeight: 1.45, color: white(0.45) }}>{t('login.code.smsWarning')}</p>
        <Link testId="resend" dim={resending} onClick={() => void resend()}>
          {resending ? t('login.button.sending') : t('login.code.smsInstead')}
        </Link>
        <InfoLine text={info} />
        <ErrorLine text={error} />
        <Buttons>
          <Button onClick={() => setStep(1)}>{t('login.button.back')}</Button>
          <Button primary testId="verify-code" disabled={busy} onClick={() => void verifyCode()}>
            {busy ? t('login.button.verifying') : t('login.code.verify')}
          </Button>
        </Buttons>
      </div>
    );
  } else if (step === 3) {
    form = (
      <div>
        <Title>{t('login.password.title')}</Title>
        <Blurb>{t('login.password.blurb')}</Blurb>
        <Field
          type="password"
          testId="password"
          placeholder="••••••••"
          value={password}
          onInput={setPassword}
          focus
          onEnter={() => void verifyPassword()}
        />
        <ErrorLine text={error} />
        <Buttons>
          <Button onClick={() => setStep(method === 'qr' ? 1 : 2)}>{t('login.button.back')}</Button>
          <Button primary testId="verify-password" disabled={busy} onClick={() => void verifyPassword()}>
            {busy ? t('login.button.verifying') : t('login.button.continue')}
          </Button>
        </Buttons>
      </div>
    );
  } else {
    form = (
      <div data-testid="login-syncing">
        <Title>{t('login.syncing.title')}</Title>
        <Blurb>{t('login.syncing.blurb')}</Blurb>
        <div style={{ display: 'flex', alignItems: 'center', gap: 12, font: `12px ${font.mono}`, color: white(0.6) }}>
          <Spinner />
          {t('login.syncing.loading')}
        </div>
      </div>
    );
  }

  return (
    <div data-testid="login" style={{ position: 'fixed', inset: 0, display: 'flex', background: bg.window, color: white(0.9), font: `13px ${font.ui}` }}>
      <div data-korvane-drag-region="true" style={{ position: 'absolute', top: 0, left: 0, right: 0, height: 52 }} />
      <aside style={{ width: 320, flex: '0 0 320px', display: 'flex', flexDirection: 'column', background: bg.panel, borderRight: `1px solid ${white(0.07)}`, padding: '64px 28px 24px', boxSizing: 'border-box', overflowY: 'auto' }}>
        <div style={{ font: `10px ${font.mono}`, letterSpacing: 1.4, textTransform: 'uppercase', color: white(0.4) }}>{t('login.brandSetup')}</div>
        <h1 style={{ margin: '14px 0 10px', fontSize: 22, fontWeight: 600, lineHeight: 1.25, whiteSpace: 'pre-line', color: '#fff' }}>{t('login.heroTitle')}</h1>
        <p style={{ margin: 0, fontSize: 12.5, lineHeight: 1.5, color: white(0.55) }}>{t('login.heroBlurb')}</p>
        <ol data-testid="login-steps" style={{ listStyle: 'none', padding: 0, margin: '26px 0 0' }}>
          {keys.map((key, i) => {
            const n = i + 1;
            const done = n < position;
            const current = n === position;
            return (
              <li key={key} style={{ display: 'flex', alignItems: 'center', gap: 10, marginBottom: 10, fontSize: 12.5, color: current ? '#fff' : white(done ? 0.6 : 0.4) }}>
                <span
                  style={{
                    width: 22,
                    height: 22,
                    flex: '0 0 22px',
                    borderRadius: '50%',
                    display: 'inline-flex',
                    alignItems: 'center',
                    justifyContent: 'center',
                    font: `10.5px ${font.mono}`,
                    boxSizing: 'border-box',
                    border: `1px solid ${current ? color.accent : white(0.15)}`,
                    background: done ? tint(color.accent, 0.15) : 'transparent',
                    color: done || current ? color.accent : white(0.5),
                  }}
                >
                  {done ? '✓' : n}
                </span>
                {t(key)}
              </li>
            );
          })}
        </ol>
        <div style={{ marginTop: 18, padding: 12, borderRadius: 8, background: white(0.03), border: `1px solid ${white(0.07)}` }}>
          <div style={{ fontSize: 12, fontWeight: 600, color: white(0.8) }}>{t('login.needKeysTitle')}</div>
          <div style={{ marginTop: 5, fontSize: 11.5, lineHeight: 1.5, color: white(0.5) }}>{t('login.needKeysBody')}</div>
        </div>
        <button
          type="button"
          data-testid="skip-demo"
          onClick={() => signedIn.current({ phone: DEMO_PHONE, demo: true })}
          style={{ marginTop: 'auto', height: 34, borderRadius: 6, background: 'none', border: `1px solid ${white(0.12)}`, color: white(0.6), cursor: 'pointer', font: `12px ${font.ui}` }}
        >
          {t('login.skipDemo')}
        </button>
      </aside>
      <main style={{ flex: 1, display: 'flex', alignItems: 'center', justifyContent: 'center', padding: 24, overflowY: 'auto' }}>
        <div style={{ width: 380 }}>
          <div data-testid="login-step-label" style={{ marginBottom: 14, font: `10.5px ${font.mono}`, letterSpacing: 1, textTransform: 'uppercase', color: white(0.4) }}>
            {t('login.stepLabel', { current: position, total: keys.length })}
          </div>
          {/* Each step mounts afresh so its field takes the focus. */}
          <div key={`${step}-${method}`}>{form}</div>
          {step < 4 && (
            <div style={{ display: 'flex', gap: 10, marginTop: 28, padding: 12, borderRadius: 8, background: tint(color.warning, 0.08), border: `1px solid ${tint(color.warning, 0.25)}` }}>
              <span
                style={{
                  width: 18,
                  height: 18,
                  flex: '0 0 18px',
                  borderRadius: '50%',
                  background: color.warning,
                  color: bg.window,
                  display: 'inline-flex',
                  alignItems: 'center',
                  justifyContent: 'center',
                  font: `700 11px ${font.mono}`,
                }}
              >
                !
              </span>
              <span style={{ fontSize: 11.5, lineHeight: 1.5, color: tint(color.warning, 0.9) }}>{t('login.sessionWarning')}</span>
            </div>
          )}
        </div>
      </main>
    </div>
  );
}
