// One chip per attached file, with the lines for files that could not be read.

import { FileText, Image as ImageIcon, X } from 'lucide-react';
import { mediaUrl } from '../../../core/api';
import { chipLook, displayName, errorLines, isImageAttachment, type Attachment } from './attachments';

export function AttachmentChips({ files, onRemove }: { files: readonly Attachment[]; onRemove: (id: string) => void }) {
  if (files.length === 0) return null;
  const errors = errorLines(files);
  return (
    <div className="attachment-chips">
      {files.map((f) => {
        const look = chipLook(f);
        return (
          <span key={f.id} className={`attachment-chip ${look.className}`.trim()} title={look.title} data-testid="attachment-chip">
            {isImageAttachment(f) && f.storage_key ? (
              <img className="attachment-thumb" src={mediaUrl('uploads', f.storage_key)} alt="" />
            ) : isImageAttachment(f) ? (
              <ImageIcon size={13} aria-hidden="true" />
            ) : (
              <FileText size={13} aria-hidden="true" />
            )}
            <span className="attachment-name">{displayName(f)}</span>
            <button type="button" className="kc-plain chip-remove" aria-label={`Remove ${f.name ?? ''}`} title="Remove" onClick={() => onRemove(f.id)}>
              <X size={12} aria-hidden="true" />
            </button>
          </span>
        );
      })}
      {errors.map((line, i) => (
        <p key={i} className="attachment-error" role="alert">
          {line}
        </p>
      ))}
    </div>
  );
}
