// The engine's entry point where the shell starts it: the compiled engine is in dist/.
require('./dist/host.cjs');
