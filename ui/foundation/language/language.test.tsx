import { fireEvent, render, screen } from '@testing-library/preact';
import { flush, installFakeApi, removeFakeApi } from '../bridge/testing';
import { getLang, setLang } from '../../i18n';
import { LanguagePicker } from './LanguagePicker';

afterEach(() => {
  removeFakeApi();
  setLang('en');
});

describe('LanguagePicker', () => {
  it('marks the suggested card and stores the chosen language', async () => {
    const { ipc } = installFakeApi();
    const onPick = vi.fn();
    const { container } = render(<LanguagePicker onPick={onPick} suggested="ru" />);
    const ruCard = container.querySelector('[data-lang="ru"]')!;
    const enCard = container.querySelector('[data-lang="en"]')!;
    expect(ruCard.textContent).toContain('Suggested');
    expect(enCard.textContent).not.toContain('Suggested');
    expect(screen.getByText('Choose language · Выберите язык')).toBeTruthy();

    fireEvent.click(ruCard);
    await flush();
    expect(onPick).toHaveBeenCalledWith('ru');
    expect(getLang()).toBe('ru');
    expect(ipc.store.get('language')).toBe('ru');
  });

  it('still proceeds when storing the choice fails', async () => {
    const { ipc } = installFakeApi();
    ipc.commands.store_set = () => {
      throw new Error('down');
    };
    const onPick = vi.fn();
    const { container } = render(<LanguagePicker onPick={onPick} suggested="en" />);
    fireEvent.click(container.querySelector('[data-lang="en"]')!);
    await flush();
    expect(onPick).toHaveBeenCalledWith('en');
  });
});
