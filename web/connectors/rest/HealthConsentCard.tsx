// What the user agrees to before Korvi connects a service holding health data.

import { ShieldCheck } from 'lucide-react';

export function HealthConsentCard({ service, onAgree, onCancel }: { service: { name: string; consent?: string | null }; onAgree: () => void; onCancel: () => void }) {
  const n = service.name;
  return (
    <div className="approval-card health-consent">
      <p>
        <ShieldCheck size={14} aria-hidden="true" /> <strong>Before you connect {n}</strong>
      </p>
      {service.consent && <p>{service.consent}</p>}
      <ul>
        <li>Your {n} data stays on this computer.</li>
        <li>It goes to the AI only for the question in front of it, through Korvi Cloud, with a one-line notice the first time.</li>
        <li>It is never used for training, never stored in memory, and never counted in usage statistics.</li>
        <li>Korvi can't give medical advice. You can withdraw this and disconnect any time.</li>
      </ul>
      <div className="modal-actions">
        <button type="button" className="primary-button" onClick={onAgree}>
          {' I agree'}
        </button>
        <button className="kc-btn kc-dark" type="button" onClick={onCancel}>
          Not now
        </button>
      </div>
    </div>
  );
}
