export { classifyError, errorText, NETWORK_MESSAGE } from './classify';
export type { Classification, ClassifiedType, BannerType, StatusKind } from './classify';
export { BANNERS, TONES, bannerEntry, type BannerEntry, type Tone } from './entries';
export { StatusBanner, type Banner, type StatusBannerProps } from './StatusBanner';
export { EngineBanner, type EngineBannerProps } from './EngineBanner';
export { Strip, type StripProps, type StripTone } from './Strip';
