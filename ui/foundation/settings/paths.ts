// Where Korvane keeps its files, as the page can tell from the media folder.

/** The application data directory: the folder that holds the media folder, or '' when unknown. */
export function appDirOf(mediaDir: string): string {
  const trimmed = mediaDir.replace(/\/+$/, '');
  const cut = trimmed.lastIndexOf('/');
  return cut > 0 ? trimmed.slice(0, cut) : '';
}
