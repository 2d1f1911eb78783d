// The stylesheet, in cascade order: fonts, tokens, base and materials, the kit, then motion last so
// its reduced-motion overrides win.
import './fonts.css';
import './tokens.css';
import './base.css';
import './kit.css';
import './controls.css';
import './chat.css';
import './motion.css';

export { applyTextSize, applyMotion, applyFlatFills, type TextSize } from './switches';
