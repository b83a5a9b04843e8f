// Six key figures side by side, each with its change and sparkline.
import { bg, font, white } from '../../foundation/theme';
import { t, useLang } from '../../i18n';
import { Sparkline } from '../charts/Sparkline';
import { deltaColor, type KpiItem } from './kpis';

export interface KpiStripProps {
  /** The six figures, in order. */
  items: readonly KpiItem[];
}

export function KpiStrip({ items }: KpiStripProps) {
  useLang();
  return (
    // Cards share the width equally and narrow with the window (side padding
    // too, down from 16 px at the default size); a label that still does not
    // fit ends in an ellipsis and shows whole as its tooltip.
    <div data-kpi-strip style={{ display: 'grid', gridTemplateColumns: `repeat(${items.length}, minmax(0, 1fr))`, borderBottom: `1px solid ${white(0.06)}`, background: bg.window }}>
      {items.map((k, i) => (
        <div key={k.labelKey} data-kpi={k.labelKey} style={{ padding: '12px clamp(10px, 1.25vw, 16px)', borderLeft: i ? `1px solid ${white(0.06)}` : 'none', minWidth: 0, overflow: 'hidden' }}>
          <div title={t(k.labelKey, k.labelParams)} style={{ font: `9.5px ${font.mono}`, letterSpacing: 1, textTransform: 'uppercase', color: white(0.4), whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
            {t(k.labelKey, k.labelParams)}
          </div>
          <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'baseline', columnGap: 8, margin: '6px 0' }}>
            <span data-kpi-value style={{ font: `500 19px ${font.mono}`, color: white(1) }}>{k.value}</span>
            <span data-kpi-delta style={{ font: `10.5px ${font.mono}`, color: deltaColor(k.delta) }}>{k.delta}</span>
          </div>
          <div style={{ opacity: 0.7 }}>
            <Sparkline values={k.spark} width={170} height={20} fluid />
          </div>
        </div>
      ))}
    </div>
  );
}
