// The sign-in screen's own drawings: the product lockup and the quiet background of the left half.

export function Lockup({ label }: { label: string }) {
  return (
    <svg className="lockup" viewBox="0 0 148 40" role="img" aria-label={label}>
      <rect width="40" height="40" rx="10" fill="#1F5FD1" />
      <circle cx="20" cy="20" r="10.5" fill="none" stroke="#fff" strokeWidth="3.6" />
      <circle cx="27" cy="13" r="3.1" fill="#F2B84B" />
      <text x="52" y="28.5" fontSize="24" fontWeight="650" fill="currentColor" fontFamily="inherit">
        Orvu
      </text>
    </svg>
  );
}

/** Lines of a page being written, growing into each other: drawn, not a picture file. */
export function SignInBackground() {
  const rows = [0, 1, 2, 3, 4, 5, 6, 7];
  return (
    <svg className="onb-art" viewBox="0 0 480 640" preserveAspectRatio="xMidYMid slice" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id="onb-fade" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="currentColor" stopOpacity="0.10" />
          <stop offset="1" stopColor="currentColor" stopOpacity="0.02" />
        </linearGradient>
      </defs>
      <rect width="480" height="640" fill="url(#onb-fade)" />
      {rows.map((row) => (
        <rect key={row} x={56 + (row % 3) * 18} y={120 + row * 52} width={300 - (row % 4) * 48} height="10" rx="5" fill="currentColor" opacity={0.08 + (row % 3) * 0.03} />
      ))}
      <circle cx="372" cy="168" r="54" fill="none" stroke="currentColor" strokeOpacity="0.12" strokeWidth="10" />
      <circle cx="404" cy="132" r="14" fill="#F2B84B" fillOpacity="0.5" />
      <path d="M96 560 C 180 500, 300 600, 400 520" fill="none" stroke="currentColor" strokeOpacity="0.1" strokeWidth="6" strokeLinecap="round" />
    </svg>
  );
}
