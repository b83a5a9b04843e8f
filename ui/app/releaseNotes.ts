// What changed in this version, shown once after an upgrade.

export interface ReleaseNotes {
  version: string;
  date: string;
  groups: { name: string; items: string[] }[];
}

export const RELEASE_NOTES: ReleaseNotes = {
  version: '1.5.2',
  date: '2026-08-19',
  groups: [
    { name: 'Added', items: ['Windows installer now available'] },
    { name: 'Fixed', items: ['Fixed sidecar not being found on Windows'] },
  ],
};
