import { fireEvent, render, screen } from '@testing-library/preact';
import { createFakeApi, flush } from '../bridge/testing';
import { getLang, LanguageProvider, setLang, type Lang, type LanguageStore } from '../../i18n';
import { LanguagePicker } from './LanguagePicker';

afterEach(() => {
  setLang('en');
});

/** The picker as the app root shows it: inside the language context that keeps the choice. */
function showPicker(store: LanguageStore, onPick: (lang: Lang) => void, suggested: Lang) {
  return render(
    <LanguageProvider store={store}>
      <LanguagePicker onPick={onPick} suggested={suggested} />
    </LanguageProvider>,
  );
}

describe('LanguagePicker', () => {
  it('marks the suggested card and stores the chosen language', async () => {
    const { ipc, api } = createFakeApi();
    const onPick = vi.fn();
    const { container } = showPicker(api.store, onPick, 'ru');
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
    const { ipc, api } = createFakeApi();
    ipc.commands.store_set = () => {
      throw new Error('down');
    };
    const onPick = vi.fn();
    const { container } = showPicker(api.store, onPick, 'en');
    fireEvent.click(container.querySelector('[data-lang="en"]')!);
    await flush();
    expect(onPick).toHaveBeenCalledWith('en');
  });
});
