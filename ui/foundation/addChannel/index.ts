// Adding channels: the dialog over the channel view and the first-channel screen.
export { AddChannelDialog } from './AddChannelDialog';
export type { AddChannelDialogProps } from './AddChannelDialog';
export { Onboarding } from '../onboarding';
export type { OnboardingProps } from '../onboarding';
export {
  SAMPLE_HANDLE,
  placeholderName,
  placeholderPreview,
  previewFrom,
  dialogRecord,
  onboardingRecord,
  type ChannelPreview,
} from './preview';
