// Research replies: citations, sources, the reply's element rules and chart blocks.

export { citeText, linkView, blockedImageText, researchHeading, bareHost, type LinkView } from './rules';
export { normaliseSources, readNumbers, sourceGroups, type Source, type SourceGroup } from './sources';
export { ChartsInChat } from './chart/ChartBlock';
export { SourcesList, showSource } from './SourcesList';
export { ReplySources, SourcesButton, SourcesPanel } from './SourcesPanel';
