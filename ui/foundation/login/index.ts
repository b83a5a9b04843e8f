// The sign-in screen.
export { LoginScreen } from './LoginScreen';
export type { LoginScreenProps } from './LoginScreen';
export { DEMO_PHONE } from './PhoneStep';
export { FINISH_DELAY_MS } from './useLoginFlow';
export { failureText, floodAwareText } from './failure';
export { INITIAL_LOGIN, loginReducer, type LoginEvent, type LoginMethod, type LoginState, type LoginStep } from './loginFlow';
export { qrMatrix, qrRuns, QR_QUIET_ZONE, type QrRun, type QrRuns } from './qr';
export { startQrProcess } from './qrProcess';
export { stepKeys, stepPosition } from './steps';
