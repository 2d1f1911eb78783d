import { ChevronRight } from 'lucide-react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { allowedLink, openLink } from '../bridge';

// Links in outside text open in the user's browser through the bridge, never inside the app window;
// a link the bridge would not open is only its text.
const components: Components = {
  a: ({ href, children }) =>
    href && allowedLink(href) !== null ? (
      <a
        href={href}
        onClick={(e) => {
          e.preventDefault();
          void openLink(href);
        }}
      >
        {children}
      </a>
    ) : (
      <span>{children}</span>
    ),
};

export function SummaryDivider({ summary }: { summary: string }) {
  return (
    <details className="summary-divider">
      <summary>
        <ChevronRight size={14} aria-hidden="true" className="summary-chevron" />
        Earlier messages summarized
      </summary>
      <p>Korvi now remembers the messages above through this summary:</p>
      <div className="md">
        <Markdown remarkPlugins={[remarkGfm]} components={components}>
          {summary}
        </Markdown>
      </div>
    </details>
  );
}
