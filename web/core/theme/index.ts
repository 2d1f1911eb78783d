// The stylesheet, in cascade order: fonts, tokens, base and materials, then the kit.
import './fonts.css';
import './tokens.css';
import './base.css';
import './kit.css';

export { applyTextSize, applyMotion, applyFlatFills, type TextSize } from './switches';
