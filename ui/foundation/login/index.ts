// The sign-in screen.
export { LoginScreen, DEMO_PHONE, FINISH_DELAY_MS } from './LoginScreen';
export type { LoginScreenProps } from './LoginScreen';
export { failureText, floodAwareText } from './failure';
export { qrMatrix, qrRuns, QR_QUIET_ZONE, type QrRun, type QrRuns } from './qr';
export { startQrProcess } from './qrProcess';
export { stepKeys, stepPosition, type LoginMethod, type LoginStep } from './steps';
