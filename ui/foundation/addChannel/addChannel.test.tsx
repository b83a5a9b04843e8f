import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ComponentChildren } from 'preact';
import type { ElectronAPI } from '../bridge';
import { createFakeApi } from '../bridge/testing';
import { createEngineConnection, EngineProvider } from '../engine';
import { AddChannelDialog } from './AddChannelDialog';
import { Onboarding } from '../onboarding';
import { onboardingRecord, placeholderName, placeholderPreview, previewFrom } from './preview';

const AUTH = { telegramAuth: { apiId: '1', apiHash: 'h', phone: '+1', authorized: true } };

afterEach(() => {
  cleanup();
});

/** Mounts a screen as the app root does: below the root's engine connection over `api`. */
function engineOver(api: ElectronAPI) {
  const connection = createEngineConnection(api);
  return function Root({ children }: { children?: ComponentChildren }) {
    return <EngineProvider connection={connection}>{children}</EngineProvider>;
  };
}

describe('placeholders', () => {
  it.each([
    ['@my_channel', 'My Channel'],
    ['@@x_y', '@x Y'],
    ['plain', 'Plain'],
    ['@über_kanal', 'Über Kanal'],
  ])('name of %j is %j', (typed, name) => {
    expect(placeholderName(typed)).toBe(name);
  });

  it('draws figures from the documented ranges at both ends', () => {
    const low = placeholderPreview('@a_b', () => 0);
    const high = placeholderPreview('@a_b', () => 0.999999);
    expect([low.subs, low.posts, low.avgViews, low.er]).toEqual([5000, 50, '3k', '3.0%']);
    expect([high.subs, high.posts, high.avgViews, high.er]).toEqual([54_999, 549, '17k', '11.0%']);
    expect(low.handle).toBe('@a_b');
    expect(onboardingRecord(undefined, '@a_b', () => 0.999999).subs).toBe(104_999);
  });

  it('uses the engine preview only on "success"', () => {
    const ok = { status: 'success', handle: '@x', name: 'X', subs: 7, posts: 3, avgViews: '1k', er: '2%', description: 'd' };
    expect(previewFrom(ok, '@x').name).toBe('X');
    expect(previewFrom({ status: 'demo', demo: true }, '@my_x').name).toBe('My X');
    expect(onboardingRecord({ status: 'success', name: '', subs: undefined }, '@typed')).toEqual({
      handle: '@typed',
      name: 'typed',
      subs: 0,
      delta: '+0',
      unread: 0,
    });
  });
});

describe('AddChannelDialog', () => {
  it('does nothing below three characters, then previews and adds the typed text', async () => {
    const fake = createFakeApi({
      store: AUTH,
      engine: () => ({ status: 'success', handle: '@ab', name: 'Ab Title', subs: 12345, posts: 10, avgViews: '2.1k', er: '4.2%', description: 'About' }),
    });
    const onAdd = vi.fn();
    const onClose = vi.fn();
    render(<AddChannelDialog open onClose={onClose} onAdd={onAdd} />, { wrapper: engineOver(fake.api) });
    const field = screen.getByTestId('add-channel-handle') as HTMLInputElement;
    expect(field.value).toBe('@');
    expect(document.activeElement).toBe(field);

    fireEvent.input(field, { target: { value: '@a' } });
    fireEvent.click(screen.getByTestId('add-channel-continue'));
    await Promise.resolve();
    expect(fake.calls).toEqual([]);

    fireEvent.input(field, { target: { value: '@ab' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await screen.findByTestId('add-channel-preview');
    expect(fake.calls).toEqual([{ command: 'preview_channel', args: { username: 'ab', api_id: '1', api_hash: 'h' } }]);
    expect(screen.getByTestId('add-channel-preview').textContent).toContain('@ab · 12,345 subscribers');

    fireEvent.click(screen.getByText('Back'));
    expect((screen.getByTestId('add-channel-handle') as HTMLInputElement).value).toBe('@ab');
    fireEvent.click(screen.getByTestId('add-channel-continue'));
    fireEvent.click(await screen.findByTestId('add-channel-confirm'));
    expect(onAdd).toHaveBeenCalledWith({ handle: '@ab', name: 'Ab Title', subs: 12345, delta: '+0', unread: 0 });
    expect(onClose).toHaveBeenCalled();
  });

  it('shows the placeholder preview when the lookup fails, and reads "Resolving…" meanwhile', async () => {
    let fail!: (e: Error) => void;
    const fake = createFakeApi({ store: AUTH, engine: () => new Promise((_r, reject) => (fail = reject)) });
    render(<AddChannelDialog open onClose={() => {}} onAdd={() => {}} />, { wrapper: engineOver(fake.api) });
    fireEvent.input(screen.getByTestId('add-channel-handle'), { target: { value: '@my_channel' } });
    fireEvent.click(screen.getByTestId('add-channel-continue'));
    await waitFor(() => expect(screen.getByTestId('add-channel-continue').textContent).toBe('Resolving…'));
    expect((screen.getByTestId('add-channel-continue') as HTMLButtonElement).disabled).toBe(true);
    fail(new Error('USERNAME_INVALID'));
    const card = await screen.findByTestId('add-channel-preview');
    expect(card.textContent).toContain('My Channel');
    expect(card.textContent).toContain('A channel about interesting topics and ideas.');
    expect(card.textContent).toContain('MY');
  });

  it('starts from "@" on every opening; the overlay closes it, the panel and Esc do not', async () => {
    const fake = createFakeApi({ store: AUTH });
    const onClose = vi.fn();
    const view = render(<AddChannelDialog open onClose={onClose} onAdd={() => {}} />, { wrapper: engineOver(fake.api) });
    fireEvent.input(screen.getByTestId('add-channel-handle'), { target: { value: '@zzz' } });
    fireEvent.click(screen.getByTestId('add-channel-dialog'));
    fireEvent.keyDown(screen.getByTestId('add-channel-handle'), { key: 'Escape' });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('add-channel-overlay'));
    expect(onClose).toHaveBeenCalledTimes(1);
    view.rerender(<AddChannelDialog open={false} onClose={onClose} onAdd={() => {}} />);
    expect(screen.queryByTestId('add-channel-dialog')).toBeNull();
    view.rerender(<AddChannelDialog open onClose={onClose} onAdd={() => {}} />);
    expect((screen.getByTestId('add-channel-handle') as HTMLInputElement).value).toBe('@');
  });
});

describe('Onboarding', () => {
  it('adds the engine\'s channel at once, falling back to the typed text for missing fields', async () => {
    const fake = createFakeApi({ store: AUTH, engine: () => ({ status: 'success', handle: '@tech_digest', name: 'Tech Digest', subs: 900 }) });
    const onAdd = vi.fn();
    render(<Onboarding onAdd={onAdd} account={{ phone: '+1 555' }} />, { wrapper: engineOver(fake.api) });
    expect(screen.getByTestId('onboarding').textContent).toContain('+1 555');
    const field = screen.getByTestId('onboarding-handle');
    fireEvent.input(field, { target: { value: '@t' } });
    fireEvent.click(screen.getByTestId('onboarding-add'));
    await Promise.resolve();
    expect(fake.calls).toEqual([]);
    fireEvent.input(field, { target: { value: 'https://t.me/s/Tech_Digest' } });
    fireEvent.click(screen.getByTestId('onboarding-add'));
    await waitFor(() => expect(onAdd).toHaveBeenCalled());
    expect(fake.calls[0].args.username).toBe('https://t.me/s/Tech_Digest');
    expect(onAdd).toHaveBeenCalledWith({ handle: '@tech_digest', name: 'Tech Digest', subs: 900, delta: '+0', unread: 0 });
  });

  it('adds a placeholder record when the engine cannot preview, and shows "demo" without a phone', async () => {
    const fake = createFakeApi({ store: AUTH, engine: () => Promise.reject(new Error('offline')) });
    const onAdd = vi.fn();
    render(<Onboarding onAdd={onAdd} account={null} />, { wrapper: engineOver(fake.api) });
    expect(screen.getByTestId('onboarding').textContent).toContain('demo');
    fireEvent.input(screen.getByTestId('onboarding-handle'), { target: { value: '@my_chan' } });
    fireEvent.click(screen.getByTestId('onboarding-add'));
    await waitFor(() => expect(onAdd).toHaveBeenCalled());
    const record = onAdd.mock.calls[0][0];
    expect(record).toMatchObject({ handle: '@my_chan', name: 'My Chan', delta: '+0', unread: 0 });
    expect(record.subs).toBeGreaterThanOrEqual(5000);
    expect(record.subs).toBeLessThanOrEqual(104_999);
  });
});
