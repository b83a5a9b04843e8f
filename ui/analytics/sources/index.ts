export { SourcesOverlay, type SourcesOverlayProps } from './SourcesOverlay';
export type { SourceRow, CitedByRow, NetNode, NetEdge, SourcesAnswer, CitedByAnswer, NetworkAnswer } from './types';
