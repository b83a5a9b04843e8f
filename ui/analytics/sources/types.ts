// The engine's answers about where a channel's posts come from and who cites
// it, as the engine <-> page contract fixes them, and their readers: an answer
// of another shape reads as empty rather than breaking the view.
import type {
  CitedByResult,
  CitedByRow,
  ExportFile,
  NetEdge,
  NetNode,
  NetworkResult,
  SourceRow,
  SourcesResult,
} from '../../../sidecar/src/shared/contract';

export type { CitedByRow, NetEdge, NetNode, SourceRow };
/** `channel_sources` */
export type SourcesAnswer = SourcesResult;
/** `channel_cited_by` */
export type CitedByAnswer = CitedByResult;
/** One recent post of a citing channel. */
export type CitingPost = CitedByRow['recent'][number];
/** `channel_network` */
export type NetworkAnswer = NetworkResult;
/** `export_network_gexf`, `export_archive_jsonl` */
export type ExportAnswer = ExportFile;

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const str = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const list = (v: unknown): any[] => (Array.isArray(v) ? v : []);

/** The answer of `channel_sources`, its rows kept only when they have a key. */
export function readSources(answer: any): SourcesAnswer {
  const hidden = answer?.hidden ?? {};
  return {
    handle: String(answer?.handle ?? ''),
    range: answer?.range,
    posts: num(answer?.posts),
    sources: list(answer?.sources)
      .filter((r) => str(r?.key))
      .map((r) => ({
        key: r.key,
        handle: str(r.handle),
        channel_id: str(r.channel_id),
        title: str(r.title),
        forwards: num(r.forwards),
        mentions: num(r.mentions),
        posts: num(r.posts),
        share: num(r.share),
        views: num(r.views),
        tracked: r.tracked === true,
      })),
    hidden: { forwards: num(hidden.forwards), posts: num(hidden.posts), views: num(hidden.views) },
  };
}

/** A publication time for ordering, newest first; an unknown one last. */
function publishedMs(at: string | null): number {
  const ms = at === null ? NaN : Date.parse(at);
  return Number.isFinite(ms) ? ms : -Infinity;
}

/** The answer of `channel_cited_by`; each channel's examples newest first. */
export function readCitedBy(answer: any): CitedByAnswer {
  return {
    handle: String(answer?.handle ?? ''),
    range: answer?.range,
    cited_by: list(answer?.cited_by)
      .filter((r) => str(r?.handle))
      .map((r) => ({
        handle: r.handle,
        title: str(r.title),
        forwards: num(r.forwards),
        mentions: num(r.mentions),
        posts: num(r.posts),
        recent: list(r.recent)
          .filter((p) => str(p?.handle) && (typeof p.raw_id === 'number' || typeof p.raw_id === 'string'))
          .map((p) => ({ handle: p.handle, raw_id: Number(p.raw_id), published_at: str(p.published_at), text: String(p.text ?? '') }))
          .sort((a, b) => publishedMs(b.published_at) - publishedMs(a.published_at) || 0),
      })),
  };
}

/** The answer of `channel_network`; edges whose ends are not among the nodes are left out. */
export function readNetwork(answer: any): NetworkAnswer {
  const nodes: NetNode[] = list(answer?.nodes)
    .filter((n) => str(n?.key))
    .map((n) => ({ key: n.key, handle: str(n.handle), title: str(n.title), subs: typeof n.subs === 'number' ? n.subs : null, tracked: n.tracked === true }));
  const keys = new Set(nodes.map((n) => n.key));
  const edges: NetEdge[] = list(answer?.edges)
    .filter((e) => keys.has(e?.from) && keys.has(e?.to) && e.from !== e.to)
    .map((e) => ({ from: e.from, to: e.to, forwards: num(e.forwards), mentions: num(e.mentions), weight: num(e.weight) }));
  return { range: answer?.range, nodes, edges };
}

/** What a source row is called: its title, else its handle, else its key. */
export function sourceName(row: { title: string | null; handle: string | null; key?: string }): string {
  return row.title ?? row.handle ?? row.key ?? '';
}
