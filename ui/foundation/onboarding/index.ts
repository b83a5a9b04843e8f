// The first-channel screen.
export { Onboarding } from './Onboarding';
export type { OnboardingProps } from './Onboarding';
