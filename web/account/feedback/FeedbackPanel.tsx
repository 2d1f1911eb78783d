// The Account tab's feedback and bug-report sections.

import { useState } from 'react';
import { BugReportForm } from './BugReportForm';
import { FeedbackForm } from './FeedbackForm';
import { MyRequests } from './MyRequests';
import { FEEDBACK_TEXT as T } from './texts';

export function FeedbackPanel() {
  const [sent, setSent] = useState(0);
  return (
    <section id="feedback-section" className="settings-subpanel" aria-label={T.feedbackSection}>
      <h4>{T.feedbackSection}</h4>
      <p className="settings-detail">{T.ratingLine}</p>
      <FeedbackForm onSent={() => setSent((n) => n + 1)} />
      <MyRequests refreshKey={sent} />
    </section>
  );
}

export function BugReportPanel({ onSent }: { onSent?: () => void }) {
  return (
    <section id="bug-section" className="settings-subpanel" aria-label={T.bugSection}>
      <h4>{T.bugSection}</h4>
      <BugReportForm onSent={onSent} />
    </section>
  );
}
