// The content atlas overlay and the arithmetic of its map.
export { AtlasOverlay, SEARCH_K, SUGGESTIONS, type AtlasEngine, type AtlasOverlayProps } from './AtlasOverlay';
export * from './geometry';
export { phaseOf, phaseText, shownPhase, atlasOutcome, type AtlasPhase } from './phase';
