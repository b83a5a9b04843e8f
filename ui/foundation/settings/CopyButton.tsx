// A button that copies a text and confirms it for a moment.
import { copyText } from './copyText';
import { Button } from '../controls';
import { useCopiedFlash } from './parts';

export interface CopyButtonProps {
  /** The text to copy, read at the press. */
  text: () => string;
  label: string;
  /** What the button reads for 1,500 ms after a successful copy. */
  copiedLabel: string;
  testId?: string;
}

export function CopyButton({ text, label, copiedLabel, testId }: CopyButtonProps) {
  const [copied, flash] = useCopiedFlash();
  // A refused copy leaves the button as it was: nothing useful can be said.
  const copy = () => copyText(text()).then(flash, () => {});
  return (
    <Button kind="neutral" size="small" onClick={copy} testId={testId}>
      {copied ? copiedLabel : label}
    </Button>
  );
}
