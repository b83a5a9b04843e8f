// The channel view's left column and its parts.
export { Sidebar } from './Sidebar';
export type { SidebarProps } from './Sidebar';
export { StatusBadge } from './StatusBadge';
export { TagEditor } from './TagEditor';
export { tagSuggestions, tagKeyAction, withTag, withoutTag, normaliseTag, MAX_TAG_SUGGESTIONS } from './tagEditor';
export { topicsFor, topicTooltip } from './topics';
