// Page entry: the bridge first (it knows the media folder), then the app.
import { render } from 'preact';
import { installBridge } from './foundation/bridge';
import { App } from './app/App';

void installBridge()
  .catch(() => {})
  .then(() => render(<App />, document.getElementById('root')!));
