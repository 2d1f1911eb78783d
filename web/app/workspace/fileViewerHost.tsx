// The workspace's file viewer with the chat's own Markdown renderer, so a Markdown file reads as a
// reply does instead of as its raw marks.

import { FileViewer, type FileViewerProps } from '../../agent';
import { Markdown } from '../../conversation/messages';

const renderMarkdown = (text: string) => <Markdown text={text} />;

export function AppFileViewer(props: Omit<FileViewerProps, 'renderMarkdown'>) {
  return <FileViewer {...props} renderMarkdown={renderMarkdown} />;
}
