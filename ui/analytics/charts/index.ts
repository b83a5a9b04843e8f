// Chart drawings shared by the dashboard, the post detail and the tag group view.
export { Sparkline, type SparklineProps } from './Sparkline';
export { LineChart, AreaChart, type LineChartProps } from './LineChart';
export { BarChart, type BarChartProps } from './BarChart';
export { RankedBars, type RankedBarsProps } from './RankedBars';
export { HeatMap, HeatLegend, Donut, type HeatMapProps, type DonutProps } from './HeatMap';
export { CHART } from './palette';
export { computeDashboard, type DashboardData, type ReactionItem } from './dashboardData';
export { AnalyticsColumn, type AnalyticsColumnProps } from './AnalyticsColumn';
