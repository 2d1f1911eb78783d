import { BookOpen, Brain, Circle, Clapperboard, Eye, FileText, Image, Layers, Pencil, Search, SquareTerminal, Upload, type LucideIcon } from 'lucide-react';
import { kindInfo } from './plainSteps';

const ICONS: Record<string, LucideIcon> = { Brain, BookOpen, Search, FileText, SquareTerminal, Pencil, Image, Clapperboard, Eye, Upload, Layers, Circle };

export function StepIcon({ kind, size = 14 }: { kind: string; size?: number }) {
  const Icon = ICONS[kindInfo(kind).icon];
  return Icon ? <Icon size={size} aria-hidden="true" className="step-icon" /> : null;
}
