#!/usr/bin/env node
// The MCP server for agents (claude mcp add korvane -- node <path>/mcp-shim.cjs): the compiled shim is in dist/.
require('./dist/mcp-shim.cjs').main();
