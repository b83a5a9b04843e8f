// CSV export of a channel's posts: the channel view calls exportPosts from the header's Export action.
export { exportPosts } from './exportPosts';
export type { CsvExportBridge, ExportBanner, ExportRequest } from './exportPosts';
export { buildCsv, CSV_COLUMNS, getExportFileName, selectExportPosts } from './csv';
