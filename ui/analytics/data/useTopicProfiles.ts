import { useEffect, useRef, useState } from 'preact/hooks';
import type { Topic } from '../../foundation/types';

/** Topic profiles by handle, as `content_topics` answers them. */
export type TopicProfiles = Record<string, Topic[] | undefined>;

/**
 * Asks the engine for every channel's topics whenever the set of handles or the
 * connection changes; an answer for an older set of handles is dropped.
 */
export function useTopicProfiles(
  handles: readonly string[],
  connected: boolean,
  contentTopics: (handles: string[]) => Promise<unknown>,
): TopicProfiles {
  const [profiles, setProfiles] = useState<TopicProfiles>({});
  const key = handles.join('|');
  const keyRef = useRef(key);
  keyRef.current = key;
  useEffect(() => {
    if (handles.length === 0 || !connected) return;
    const sent = key;
    contentTopics([...handles]).then(
      (r) => {
        if (keyRef.current !== sent) return;
        const result = r as { status?: unknown; profiles?: unknown } | null;
        if (result?.status !== 'success') return;
        setProfiles(result.profiles && typeof result.profiles === 'object' ? (result.profiles as TopicProfiles) : {});
      },
      () => undefined,
    );
  }, [key, connected]);
  return profiles;
}
