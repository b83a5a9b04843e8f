import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeApi } from '../bridge/testing';
import { pastedCode } from './CodeBoxes';
import { failureText, floodAwareText } from './failure';
import { LoginScreen } from './LoginScreen';
import { qrMatrix, qrRuns } from './qr';
import { INITIAL_LOGIN, loginReducer, qrActive, type LoginEvent, type LoginState } from './loginFlow';
import { stepPosition } from './steps';
import { codeDeliveryText } from './codeDelivery';
import { translate } from '../../i18n/translate';
import { t } from '../../i18n';

afterEach(() => {
  cleanup();
});

describe('failure texts', () => {
  it.each([
    ['a text rejection', 'PHONE_INVALID', 'PHONE_INVALID'],
    ['an Error', new Error('boom'), 'boom'],
    ['errorMessage', { errorMessage: 'RPC' }, 'RPC'],
    ['empty message falls to errorMessage', { message: '', errorMessage: 'RPC' }, 'RPC'],
    ['nothing', null, ''],
  ])('%s', (_label, error, text) => {
    expect(failureText(error)).toBe(text);
  });

  it.each([
    [new Error('A wait of FLOOD_WAIT_42 is required'), 'Too many attempts. Wait 42s, then try again.'],
    [new Error('FLOOD_WAIT_X'), 'FLOOD_WAIT_X'],
    [new Error(''), 'Failed to send code'],
  ])('flood-aware form of %s', (error, text) => {
    expect(floodAwareText(t, error)).toBe(text);
  });
});

describe('step positions', () => {
  it.each([
    ['qr', 'qr', 2],
    ['qr', 'password', 3],
    ['qr', 'finishing', 4],
    ['phone', 'phone', 2],
    ['phone', 'code', 3],
    ['phone', 'password', 4],
  ] as const)('%s step %s is number %d', (method, step, n) => {
    expect(stepPosition(method, step)).toBe(n);
  });
});

describe('login flow', () => {
  // Typed texts are filled in so that a transition that drops them shows up.
  const typed: LoginState = { ...INITIAL_LOGIN, apiId: '111', apiHash: 'hash', phone: '+1 555', password: 'pw', code: ['1', '2', '', '', ''] };
  const at = (changes: Partial<LoginState>): LoginState => ({ ...typed, ...changes });

  it.each<[string, Partial<LoginState>, LoginEvent, Partial<LoginState>]>([
    ['saved credentials go to the QR step by default', { error: 'x' }, { type: 'apiSaved' }, { step: 'qr', error: '' }],
    ['saved credentials go to the phone step once phone was chosen', { method: 'phone' }, { type: 'apiSaved' }, { step: 'phone' }],
    ['QR to phone clears the error', { step: 'qr', error: 'x', info: 'i' }, { type: 'switchMethod', method: 'phone' }, { step: 'phone', method: 'phone', error: '' }],
    ['phone to QR clears the error', { step: 'phone', method: 'phone', error: 'x' }, { type: 'switchMethod', method: 'qr' }, { step: 'qr', method: 'qr', error: '' }],
    ['code to QR clears error and info', { step: 'code', method: 'phone', error: 'x', info: 'i' }, { type: 'switchMethod', method: 'qr' }, { step: 'qr', method: 'qr', error: '', info: '' }],
    ['no method switch from the password step', { step: 'password' }, { type: 'switchMethod', method: 'phone' }, {}],
    ['back from QR', { step: 'qr' }, { type: 'back' }, { step: 'api' }],
    ['back from phone', { step: 'phone', method: 'phone' }, { type: 'back' }, { step: 'api' }],
    ['back from the code', { step: 'code', method: 'phone' }, { type: 'back' }, { step: 'phone' }],
    ['back from the password, QR method', { step: 'password', method: 'qr' }, { type: 'back' }, { step: 'qr' }],
    ['back from the password, phone method', { step: 'password', method: 'phone' }, { type: 'back' }, { step: 'code' }],
    ['no back while finishing', { step: 'finishing' }, { type: 'back' }, {}],
    ['a sent code remembers how it came and clears the lines', { step: 'phone', method: 'phone', info: 'i', error: 'x' }, { type: 'codeSent', viaApp: true }, { step: 'code', viaApp: true, codeType: '', info: '', error: '' }],
    ['a sent code keeps the kind of delivery and length', { step: 'phone', method: 'phone' }, { type: 'codeSent', viaApp: false, codeType: 'missed_call', codeLength: 4 }, { step: 'code', codeType: 'missed_call', codeLength: 4 }],
    ['a resend clears both lines', { step: 'code', info: 'i', error: 'x' }, { type: 'resendStarted' }, { resending: true, info: '', error: '' }],
    ['a resent code came by SMS', { step: 'code', viaApp: true, codeType: 'app', resending: true }, { type: 'resent', info: 'sent' }, { viaApp: false, codeType: '', resending: false, info: 'sent' }],
    ['a resent code takes the delivery the engine names', { step: 'code', codeType: 'sms', resending: true }, { type: 'resent', info: 'sent', codeType: 'call' }, { codeType: 'call', resending: false, viaApp: false, info: 'sent' }],
    ['a failed resend keeps the delivery', { step: 'code', viaApp: true, resending: true }, { type: 'resendFailed', text: 'no' }, { resending: false, error: 'no' }],
    ['the password is asked for', { step: 'code', method: 'phone', error: 'x' }, { type: 'passwordRequired' }, { step: 'password', error: '' }],
    ['finishing with the returned phone', { step: 'password' }, { type: 'authorized', phone: '+44 20' }, { step: 'finishing', finishedPhone: '+44 20' }],
    ['finishing with the typed phone when none returned', { step: 'code' }, { type: 'authorized' }, { step: 'finishing', finishedPhone: '+1 555' }],
    ['finishing with the typed phone when an empty one returned', { step: 'qr' }, { type: 'authorized', phone: '' }, { step: 'finishing', finishedPhone: '+1 555' }],
    ['a new QR run clears the code and the error', { step: 'qr', qrText: 'tg://a', error: 'x' }, { type: 'qrStarted' }, { qrText: '', error: '' }],
    ['"Try again" clears the error and starts a new run', { step: 'qr', error: 'x', qrRetry: 2 }, { type: 'qrRetry' }, { error: '', qrRetry: 3 }],
    ['a failure shows its text where it happened', { step: 'phone', method: 'phone' }, { type: 'failed', text: 'FLOOD' }, { error: 'FLOOD' }],
  ])('%s', (_label, before, event, changes) => {
    expect(loginReducer(at(before), event)).toEqual(at({ ...before, ...changes }));
  });

  it.each<[Partial<LoginState>, boolean]>([
    [{ step: 'qr' }, true],
    [{ step: 'qr', apiHash: '' }, false],
    [{ step: 'phone', method: 'phone' }, false],
    [{ step: 'password' }, false],
  ])('QR process runs in %j: %s', (state, running) => {
    expect(qrActive(at(state))).toBe(running);
  });
});

describe('where the code went', () => {
  const phone = '+1 555';
  it.each<[string, boolean, string]>([
    ['', true, 'Telegram sent a 5-digit code to your Telegram app — open Telegram on your phone and check the "Telegram" service chat.'],
    ['', false, 'Telegram sent a 5-digit code via SMS to +1 555.'],
    ['app', false, 'Telegram sent a 5-digit code to your Telegram app — open Telegram on your phone and check the "Telegram" service chat.'],
    ['sms_word', false, 'Telegram sent a 5-digit code via SMS to +1 555.'],
    ['call', false, 'Telegram is calling +1 555 and will read the code out.'],
    ['flash_call', false, 'Telegram will ring +1 555 once and hang up; Korvane cannot read the number that called. Send the code via SMS instead, or sign in by QR code.'],
    ['missed_call', false, 'Telegram will ring +1 555 once and hang up: the last 4 digits of the number that called are your code.'],
    ['email', false, 'Telegram sent the code to the login email of your account.'],
    ['fragment', false, 'Telegram sent the code to your anonymous number on Fragment (fragment.com).'],
  ])('%j (via app %j)', (codeType, viaApp, text) => {
    const { key, params } = codeDeliveryText({ viaApp, codeType, codeLength: 4, phone });
    expect(translate('en', key, params)).toBe(text);
  });
});

describe('QR drawing', () => {
  it('merges each row of dark modules into runs inside a quiet zone of three', () => {
    const m = [
      [true, true, false, true],
      [false, false, false, false],
      [false, true, true, true],
      [true, false, true, false],
    ];
    expect(qrRuns(m)).toEqual({
      size: 10,
      runs: [
        { x: 3, y: 3, w: 2 },
        { x: 6, y: 3, w: 1 },
        { x: 4, y: 5, w: 3 },
        { x: 3, y: 6, w: 1 },
        { x: 5, y: 6, w: 1 },
      ],
    });
  });

  it.each([
    ['x'.repeat(17), 21],
    ['x'.repeat(18), 25],
    ['tg://login?token=' + 'A'.repeat(43), 33],
  ])('picks the smallest level-L version for %j (%d modules)', (text, modules) => {
    expect(qrMatrix(text).length).toBe(modules);
  });

  it('draws exactly the dark modules of the symbol', () => {
    const m = qrMatrix('tg://login?token=abc');
    const { runs } = qrRuns(m);
    const drawn = m.map((row) => row.map(() => false));
    for (const r of runs) for (let i = 0; i < r.w; i++) drawn[r.y - 3][r.x - 3 + i] = true;
    expect(drawn).toEqual(m);
  });
});

describe('code paste rule', () => {
  it.each([
    ['12-34 5', ['1', '2', '3', '4', '5'], 4],
    ['123456789', ['1', '2', '3', '4', '5'], 4],
    ['12', ['1', '2', '', '', ''], 2],
  ])('%j fills %j and focuses box %d', (text, value, focus) => {
    expect(pastedCode(text)).toEqual({ value, focus });
  });
  it.each(['7', 'abc', ''])('%j proceeds as typing', (text) => {
    expect(pastedCode(text)).toBeNull();
  });
});

/** A scripted engine: each command answers from its queue, in order. */
function scripted(answers: Record<string, Array<unknown | ((args: any) => unknown)>>) {
  return createFakeApi({
    engine: (command, args) => {
      const queue = answers[command];
      const next = queue && queue.length ? queue.shift() : { status: 'ok' };
      const value = typeof next === 'function' ? (next as (a: any) => unknown)(args) : next;
      return value instanceof Error ? Promise.reject(value) : value;
    },
  });
}

async function enterApi() {
  fireEvent.input(screen.getByTestId('api-id'), { target: { value: '111' } });
  fireEvent.input(screen.getByTestId('api-hash'), { target: { value: 'hash' } });
  fireEvent.click(screen.getByTestId('login-continue'));
  await waitFor(() => expect(screen.getByTestId('login-step-label').textContent).toBe('Step 2 of 4'));
}

describe('LoginScreen', () => {
  it('stores the API texts, then polls the QR code until the engine asks for the password', async () => {
    let releasePoll!: (v: unknown) => void;
    const fake = scripted({
      auth_qr_start: [{ status: 'qr_pending', url: 'tg://login?token=one' }],
      auth_qr_poll: [
        () => new Promise((r) => (releasePoll = r)),
        { status: 'password_required' },
      ],
      auth_password: [new Error(''), { status: 'authorized', user: { phone: '+44 20' } }],
    });
    const onSignedIn = vi.fn();
    render(<LoginScreen bridge={fake.api} onSignedIn={onSignedIn} />);
    fireEvent.click(screen.getByTestId('login-continue'));
    await waitFor(() => expect((screen.getByTestId('login-continue') as HTMLButtonElement).disabled).toBe(false));
    expect(fake.store.has('telegramApi')).toBe(false);
    expect(screen.getByTestId('login-step-label').textContent).toBe('Step 1 of 4');
    await enterApi();
    expect(fake.store.get('telegramApi')).toEqual({ apiId: '111', apiHash: 'hash' });
    expect(screen.getByTestId('login-steps').querySelectorAll('li')).toHaveLength(4);

    await screen.findByTestId('qr-code');
    const first = screen.getByTestId('qr-code').innerHTML;
    releasePoll({ status: 'qr_pending', url: 'tg://login?token=two' });
    await waitFor(() => expect(screen.getByTestId('login-step-label').textContent).toBe('Step 3 of 4'));
    expect(first).not.toBe('');
    await waitFor(() => expect(fake.commands()).toEqual(['auth_qr_start', 'auth_qr_poll', 'auth_qr_poll', 'auth_qr_cancel']));
    expect(fake.calls[0].args).toEqual({ api_id: '111', api_hash: 'hash' });

    fireEvent.input(screen.getByTestId('password'), { target: { value: 'secret' } });
    fireEvent.click(screen.getByTestId('verify-password'));
    expect(await screen.findByTestId('login-error')).toHaveProperty('textContent', 'Invalid password');
    fireEvent.click(screen.getByTestId('verify-password'));
    await screen.findByTestId('login-syncing');
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledWith({ phone: '+44 20', apiId: '111', apiHash: 'hash' }), { timeout: 3000 });
    expect(fake.commands().filter((c) => c === 'auth_qr_cancel')).toHaveLength(1);
  });

  it('shows a QR failure with "Try again", which restarts the process after cancelling the old one', async () => {
    const fake = scripted({
      auth_qr_start: [new Error('FLOOD_WAIT_7'), { status: 'qr_pending', url: 'tg://x' }],
      auth_qr_poll: [() => new Promise(() => {})],
    });
    render(<LoginScreen bridge={fake.api} onSignedIn={() => {}} />);
    await enterApi();
    expect((await screen.findByTestId('login-error')).textContent).toBe('Too many attempts. Wait 7s, then try again.');
    fireEvent.click(screen.getByTestId('qr-retry'));
    await screen.findByTestId('qr-code');
    expect(screen.queryByTestId('login-error')).toBeNull();
    expect(fake.commands()).toEqual(['auth_qr_start', 'auth_qr_cancel', 'auth_qr_start', 'auth_qr_poll']);
  });

  it('skips to demo mode from the QR step and cancels the pending QR login on leaving', async () => {
    const fake = scripted({ auth_qr_start: [{ status: 'qr_pending', url: 'tg://x' }], auth_qr_poll: [() => new Promise(() => {})] });
    const onSignedIn = vi.fn();
    const view = render(<LoginScreen bridge={fake.api} onSignedIn={onSignedIn} />);
    await enterApi();
    await screen.findByTestId('qr-code');
    fireEvent.click(screen.getByTestId('skip-demo'));
    expect(onSignedIn).toHaveBeenCalledWith({ phone: '+7 912 345 67 89', demo: true });
    view.unmount();
    await waitFor(() => expect(fake.commands()).toContain('auth_qr_cancel'));
  });

  it('signs in by phone: flood text on the phone step, raw text on the code step, paste and resend', async () => {
    const fake = scripted({
      auth_qr_start: [() => new Promise(() => {})],
      auth_start: [new Error('FLOOD_WAIT_42'), { status: 'code_sent', via_app: true }],
      auth_resend: [{ status: 'code_sent' }],
      auth_code: [new Error('FLOOD_WAIT_42'), new Error(''), { status: 'authorized' }],
    });
    const onSignedIn = vi.fn();
    render(<LoginScreen bridge={fake.api} onSignedIn={onSignedIn} />);
    await enterApi();
    fireEvent.click(screen.getByTestId('use-phone'));
    expect(screen.getByTestId('login-steps').querySelectorAll('li')).toHaveLength(5);
    expect(document.activeElement).toBe(screen.getByTestId('phone'));
    fireEvent.input(screen.getByTestId('phone'), { target: { value: '+1 555 0100' } });
    fireEvent.click(screen.getByTestId('send-code'));
    expect((await screen.findByTestId('login-error')).textContent).toBe('Too many attempts. Wait 42s, then try again.');
    fireEvent.click(screen.getByTestId('send-code'));
    await waitFor(() => expect(screen.getByTestId('login-step-label').textContent).toBe('Step 3 of 5'));
    expect(screen.getByTestId('login').textContent).toContain('open Telegram on your phone');

    const box = (i: number) => screen.getByTestId(`code-box-${i}`) as HTMLInputElement;
    expect(document.activeElement).toBe(box(0));
    fireEvent.input(box(0), { target: { value: '98' } });
    expect(box(0).value).toBe('9');
    expect(document.activeElement).toBe(box(1));
    fireEvent.paste(box(1), { clipboardData: { getData: () => '12-34' } });
    expect([0, 1, 2, 3, 4].map((i) => box(i).value)).toEqual(['1', '2', '3', '4', '']);
    expect(document.activeElement).toBe(box(4));
    fireEvent.click(screen.getByTestId('verify-code'));
    await Promise.resolve();
    expect(fake.commands()).not.toContain('auth_code');

    fireEvent.paste(box(0), { clipboardData: { getData: () => '12-34 5' } });
    expect(document.activeElement).toBe(box(4));
    fireEvent.click(screen.getByTestId('verify-code'));
    await waitFor(() => expect(screen.getByTestId('login-error').textContent).toBe('FLOOD_WAIT_42'));
    expect(fake.calls.find((c) => c.command === 'auth_code')!.args).toEqual({
      phone: '+1 555 0100',
      code: '12345',
      password: null,
      api_id: '111',
      api_hash: 'hash',
    });
    fireEvent.click(screen.getByTestId('verify-code'));
    await waitFor(() => expect(screen.getByTestId('login-error').textContent).toBe('Invalid code'));

    fireEvent.click(screen.getByTestId('resend'));
    await waitFor(() => expect(screen.getByTestId('login-info').textContent).toBe('Code re-sent via SMS.'));
    expect(screen.queryByTestId('login-error')).toBeNull();
    expect(screen.getByTestId('login').textContent).toContain('via SMS to +1 555 0100.');

    fireEvent.click(screen.getByTestId('verify-code'));
    await screen.findByTestId('login-syncing');
    expect(onSignedIn).not.toHaveBeenCalled();
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledWith({ phone: '+1 555 0100', apiId: '111', apiHash: 'hash' }), { timeout: 3000 });
  });
});
