// Page entry. Replaced by the app root.
import { render } from 'preact';

render(<div style={{ color: 'rgba(255,255,255,0.5)', font: '12px monospace', padding: 24 }}>Loading...</div>, document.getElementById('root')!);
