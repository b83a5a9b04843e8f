import { fireEvent, render, screen } from '@testing-library/preact';
import { classifyError, errorText, NETWORK_MESSAGE } from './classify';
import { StatusBanner } from './StatusBanner';

const EXPIRED = (text: string) => `Your Telegram session is no longer authorised. Sign in again to refresh. (${text})`;

describe('classifyError', () => {
  it.each([
    // rule 1: rate limit
    ['FLOOD_WAIT_30', 'rateLimit', 'FLOOD_WAIT_30', 'error'],
    ['A wait of 12 seconds is required', 'rateLimit', 'A wait of 12 seconds is required', 'error'],
    ['429 Too Many Requests', 'rateLimit', '429 Too Many Requests', 'error'],
    ['FloodWaitError', 'rateLimit', 'FloodWaitError', 'error'],
    ['please wait of some seconds', 'scanFailed', 'please wait of some seconds', 'error'],
    // rule 1 before rule 2
    ['FLOOD while AUTH_KEY check', 'rateLimit', 'FLOOD while AUTH_KEY check', 'error'],
    // rule 2: session
    ['AUTH_KEY_UNREGISTERED', 'authExpired', EXPIRED('AUTH_KEY_UNREGISTERED'), 'expired'],
    ['AuthKeyUnregisteredError', 'authExpired', EXPIRED('AuthKeyUnregisteredError'), 'expired'],
    ['User is Not Authorized', 'authExpired', EXPIRED('User is Not Authorized'), 'expired'],
    ['SESSION_REVOKED', 'authExpired', EXPIRED('SESSION_REVOKED'), 'expired'],
    // rule 3: private
    ['CHANNEL_PRIVATE', 'channelPrivate', 'CHANNEL_PRIVATE', 'error'],
    ['You are not a participant of this chat', 'channelPrivate', 'You are not a participant of this chat', 'error'],
    ['chat_admin_required', 'channelPrivate', 'chat_admin_required', 'error'],
    // rule 3 before rule 4
    ['ChannelPrivateError: channel deleted?', 'channelPrivate', 'ChannelPrivateError: channel deleted?', 'error'],
    // rule 4: gone
    ['USERNAME_NOT_OCCUPIED', 'channelDeleted', 'USERNAME_NOT_OCCUPIED', 'error'],
    ['Cannot find any entity corresponding to "x"', 'channelDeleted', 'Cannot find any entity corresponding to "x"', 'error'],
    ['Channel not found due to network error', 'channelDeleted', 'Channel not found due to network error', 'error'],
    // rule 5: connection
    ['Request timeout', 'connection', NETWORK_MESSAGE, 'offline'],
    ['getaddrinfo ENOTFOUND api.telegram.org', 'connection', NETWORK_MESSAGE, 'offline'],
    ['Server closed the connection', 'connection', NETWORK_MESSAGE, 'offline'],
    ['read ECONNRESET', 'connection', NETWORK_MESSAGE, 'offline'],
    // rule 6
    ['Something odd happened', 'scanFailed', 'Something odd happened', 'error'],
    ['', 'scanFailed', '', 'error'],
  ])('%j → %s', (text, type, message, statusKind) => {
    expect(classifyError(text)).toEqual({ type, message, statusKind, status: statusKind });
  });

  it('treats an absent text as empty', () => {
    expect(classifyError(undefined)).toEqual({ type: 'scanFailed', message: '', statusKind: 'error', status: 'error' });
    expect(classifyError(null).type).toBe('scanFailed');
  });

  it('reads a failure handed over whole as its text', () => {
    expect(classifyError(new Error('FLOOD_WAIT_9'))).toMatchObject({ type: 'rateLimit', message: 'FLOOD_WAIT_9' });
    expect(classifyError({ code: 5 }).type).toBe('scanFailed');
  });

  it('uses the typographic apostrophe in the network message', () => {
    expect(NETWORK_MESSAGE).toContain('we\u2019ll retry');
  });

  it.each([
    [new Error('FLOOD_WAIT_5'), 'FLOOD_WAIT_5'],
    ['plain text', 'plain text'],
    [{ message: 'from object' }, 'from object'],
    [42, '42'],
    [undefined, ''],
  ])('reads the failure text of %j', (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe('StatusBanner', () => {
  it('shows the default message when the given one is empty, and the given one otherwise', () => {
    const { rerender } = render(<StatusBanner banner={classifyError('')} />);
    expect(screen.getByText("Couldn't fetch posts")).toBeTruthy();
    expect(screen.getByText('The scan ended with an error. Cached posts are still shown below.')).toBeTruthy();

    rerender(<StatusBanner banner={classifyError('Request timeout')} />);
    expect(screen.getByText('CONNECTION LOST')).toBeTruthy();
    expect(screen.getByText(NETWORK_MESSAGE)).toBeTruthy();
    expect(screen.queryByText(/Probably a network blip/)).toBeNull();
  });

  it('draws nothing without a banner and no buttons without actions', () => {
    const { container, rerender } = render(<StatusBanner banner={null} />);
    expect(container.innerHTML).toBe('');
    rerender(<StatusBanner banner={{ type: 'rateLimit', message: 'FLOOD_WAIT_3' }} />);
    expect(container.querySelectorAll('button')).toHaveLength(0);
    expect(screen.getByText('THROTTLED')).toBeTruthy();
  });

  it('offers retry and dismiss when given', () => {
    const onRetry = vi.fn();
    const onDismiss = vi.fn();
    render(<StatusBanner banner={{ type: 'channelDeleted', message: 'gone' }} onRetry={onRetry} onDismiss={onDismiss} />);
    fireEvent.click(screen.getByText('Retry'));
    fireEvent.click(screen.getByText('×'));
    expect(onRetry).toHaveBeenCalledTimes(1);
    expect(onRetry.mock.calls[0][0]).toBeInstanceOf(Event);
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('offers only "Sign in again" for an expired session', () => {
    const onRetry = vi.fn();
    const onSignOut = vi.fn();
    const { container } = render(
      <StatusBanner banner={classifyError('AUTH_KEY_UNREGISTERED')} onRetry={onRetry} onDismiss={() => {}} onSignOut={onSignOut} />,
    );
    expect(container.querySelectorAll('button')).toHaveLength(1);
    fireEvent.click(screen.getByText('Sign in again'));
    expect(onSignOut).toHaveBeenCalledTimes(1);
    expect(onRetry).not.toHaveBeenCalled();
  });

  it('lets an export failure be dismissed but not retried', () => {
    const { container } = render(
      <StatusBanner banner={{ type: 'exportFailed', message: 'No posts in the selected range to export.' }} onRetry={() => {}} onDismiss={() => {}} />,
    );
    expect(screen.getByText('EXPORT FAILED')).toBeTruthy();
    expect(screen.getByText('No posts in the selected range to export.')).toBeTruthy();
    expect([...container.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['×']);
  });

  it('uses the tone colours of the kind', () => {
    const { container, rerender } = render(<StatusBanner banner={{ type: 'channelPrivate' }} />);
    const strip = () => container.firstElementChild as HTMLElement;
    expect(strip().style.background).toBe('rgba(245, 180, 0, 0.06)');
    rerender(<StatusBanner banner={{ type: 'connection' }} />);
    expect(strip().style.background).toBe('rgba(255, 95, 87, 0.08)');
  });
});
