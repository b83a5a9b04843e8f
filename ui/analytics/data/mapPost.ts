// Turning the engine's raw posts into the page's post records (shared with the engine).
export { mapPost, mapPosts, relativeAge, shortDate, engagementText, shareText, syntheticSpark } from '../../../sidecar/src/shared/posts';
