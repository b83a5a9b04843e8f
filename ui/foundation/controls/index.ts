// The page's shared controls: every screen draws its buttons, fields,
// switches, segmented rows, info rows, notes and monospace boxes with these.
export { Button, type ButtonColours, type ButtonKind, type ButtonProps, type ButtonSize } from './Button';
export { TextField, MaskedField, type FieldSize, type TextFieldProps } from './TextField';
export { Select, type SelectProps } from './Select';
export { Switch, type SwitchProps } from './Switch';
export { ToggleButton, type ToggleButtonProps } from './ToggleButton';
export { Segmented, type Segment, type SegmentedLook, type SegmentedProps } from './Segmented';
export { Caption, captionStyle, InfoCard, SettingRow, type InfoRow } from './rows';
export { MonoBox, Note, type MonoBoxProps } from './Note';
