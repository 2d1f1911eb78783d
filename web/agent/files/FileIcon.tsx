import { FileSpreadsheet, FileText, Film, Globe, Image, Music, type LucideIcon } from 'lucide-react';
import { fileIcon } from './rules';

const ICONS: Record<string, LucideIcon> = { Image, Film, Music, FileSpreadsheet, Globe, FileText };

export function FileIcon({ contentType, name }: { contentType?: unknown; name?: unknown }) {
  const Icon = ICONS[fileIcon(contentType, name)];
  return <Icon size={18} aria-hidden="true" className="file-icon" />;
}
