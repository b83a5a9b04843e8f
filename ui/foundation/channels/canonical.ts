// The one form in which the page holds, stores and sends channel handles: the
// rule the engine uses too.
import { canonicalName } from '../../../sidecar/src/shared/handles';

export { canonicalHandle, canonicalName } from '../../../sidecar/src/shared/handles';

/** The store key of a channel's post cache. */
export function scanKey(handle: string): string {
  return 'scan:@' + canonicalName(handle);
}
