// Test-wide settings: a loaded CI machine can take longer than the library
// defaults to settle an effect, so waiting helpers get more room.
import { configure } from '@testing-library/preact';

configure({ asyncUtilTimeout: 5000 });
