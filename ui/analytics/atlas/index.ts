// The content atlas overlay and the arithmetic of its map.
export { AtlasOverlay, SEARCH_K, type AtlasEngine, type AtlasOverlayProps } from './AtlasOverlay';
export { SUGGESTIONS } from './AtlasSearch';
export { atlasReducer, INITIAL_ATLAS, type AtlasEvent, type AtlasState } from './atlasState';
export * from './geometry';
export { phaseOf, phaseText, shownPhase, atlasOutcome, type AtlasPhase } from './phase';
