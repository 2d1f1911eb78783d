export { Switch, StatusLines, WhyNote, ListSkeleton, ProgressTrack, percentIn, JumpToLatest, ThemeToggle } from './basics';
export { PopoverMenu, menuItems, moveMenuFocus, type PopoverMenuProps } from './PopoverMenu';
export { WorkspaceSection, type WorkspaceSectionProps } from './WorkspaceSection';
export { Sparkline } from './Sparkline';
export { sparkPath } from './sparkPath';
export { AssistantBadge, UserBadge } from './Badges';
export { CodeView } from './CodeView';
export { highlight, type Token, type TokenKind } from './highlight';
export { ResizeHandle, type ResizeHandleProps } from './ResizeHandle';
export { useFocusTrap, focusableIn } from './focusTrap';
export { ChevronToggle } from './ChevronToggle';
export {
  Button,
  IconButton,
  Segmented,
  TextField,
  TextArea,
  Select,
  Checkbox,
  Chip,
  Card,
  Banner,
  buttonClass,
  BUTTON_CLASSES,
  type ButtonVariant,
  type ButtonProps,
  type SegmentedOption,
  type BannerTone,
} from './controls';
export { Dialog, type DialogProps } from './Dialog';
export { lazyPart } from './LazyPart';
export { KIT_CONTROL_CLASSES } from './kitClasses';
export { BackToTop } from './BackToTop';
