// The ad assistant screen, mounted by the channel view.
export { AdAssistant } from './AdAssistant';
export type { AdAssistantProps } from './AdAssistant';
export { getAdScores, getVerdict, getReasonTags, getExplanation, sortAdPosts, getAdHeaderFigures } from './adScore';
