// Small line icons of the sidebar.

const line = { fill: 'none', stroke: 'currentColor', strokeWidth: 1.4, strokeLinecap: 'round' as const, strokeLinejoin: 'round' as const };

export function GearIcon() {
  return (
    <svg width="13" height="13" viewBox="0 0 16 16" {...line}>
      <circle cx="8" cy="8" r="2.2" />
      <path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" />
    </svg>
  );
}

export function SearchIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 16 16" {...line}>
      <circle cx="7" cy="7" r="4.5" />
      <path d="M10.5 10.5L14 14" />
    </svg>
  );
}

export function TagIcon() {
  return (
    <svg width="11" height="11" viewBox="0 0 16 16" {...line}>
      <path d="M2 8.6V2.5h6.1l6 6-6.1 6.1z" />
      <circle cx="5.3" cy="5.3" r="1" />
    </svg>
  );
}
