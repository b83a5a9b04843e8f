// The tag group view, mounted by the channel view while a tag is selected.
export { TagGroupView } from './TagGroupView';
export type { TagGroupViewProps } from './TagGroupView';
export { getGroupMembers, getGroupSeries, getGroupAxisLabels, getGroupDays, GROUP_RANGES } from './groupSeries';
