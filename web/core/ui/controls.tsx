// The kit's controls: buttons, the segmented choice, fields, selects, chips, cards and banners. Each
// draws itself from the kit's classes, so a screen never shows a control in the browser's own look.

import type { ComponentProps, ReactNode } from 'react';

export type ButtonVariant = 'primary' | 'secondary' | 'quiet' | 'danger';

/** The classes a button of each kind wears; a screen that cannot use `Button` itself uses these. */
export const BUTTON_CLASSES: Record<ButtonVariant, string> = {
  primary: 'kc-btn kc-steel',
  secondary: 'kc-btn kc-dark',
  quiet: 'kc-btn kc-quiet',
  danger: 'kc-btn kc-dark kc-danger',
};

export function buttonClass(variant: ButtonVariant = 'secondary', opts: { small?: boolean; className?: string } = {}): string {
  return join(BUTTON_CLASSES[variant], opts.small && 'kc-small', opts.className);
}

function join(...parts: (string | false | undefined | null)[]): string {
  return parts.filter(Boolean).join(' ');
}

export interface ButtonProps extends ComponentProps<'button'> {
  variant?: ButtonVariant;
  small?: boolean;
}

export function Button({ variant = 'secondary', small, className, type = 'button', ...rest }: ButtonProps) {
  return <button type={type} className={buttonClass(variant, { small, className })} {...rest} />;
}

export interface IconButtonProps extends ComponentProps<'button'> {
  /** Read out and shown as the tooltip: an icon alone says nothing. */
  label: string;
}

/** A round button holding one icon. */
export function IconButton({ label, className, type = 'button', title, ...rest }: IconButtonProps) {
  return <button type={type} className={join('icon-btn', className)} aria-label={label} title={title ?? label} {...rest} />;
}

export interface SegmentedOption<T extends string> {
  value: T;
  label: ReactNode;
  title?: string;
  disabled?: boolean;
}

export interface SegmentedProps<T extends string> {
  /** Names the group for assistive technology. */
  label: string;
  value: T | null;
  options: readonly SegmentedOption<T>[];
  onChange: (value: T) => void;
  disabled?: boolean;
  className?: string;
  testId?: string;
}

/** A row of choices, one of them current: the current one is drawn in steel and marked pressed. */
export function Segmented<T extends string>(props: SegmentedProps<T>) {
  const { label, value, options, onChange, disabled, className, testId } = props;
  return (
    <div className={join('segmented', className)} role="group" aria-label={label} data-testid={testId}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          className={o.value === value ? 'segmented-option active' : 'segmented-option'}
          aria-pressed={o.value === value}
          title={o.title}
          disabled={disabled || o.disabled}
          onClick={() => {
            if (o.value !== value) onChange(o.value);
          }}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** A one-line text field on the kit's well. */
export function TextField({ className, type = 'text', ...rest }: ComponentProps<'input'>) {
  return <input type={type} className={join('field', className)} {...rest} />;
}

/** A text area on the kit's well; it grows only downwards when the user drags it. */
export function TextArea({ className, ...rest }: ComponentProps<'textarea'>) {
  return <textarea className={join('field', className)} {...rest} />;
}

/** A dropdown on the kit's well with its own chevron, never the platform's grey box. */
export function Select({ className, ...rest }: ComponentProps<'select'>) {
  return <select className={join('field', className)} {...rest} />;
}

/** A check box drawn by the kit. */
export function Checkbox({ className, ...rest }: Omit<ComponentProps<'input'>, 'type'>) {
  return <input type="checkbox" className={join('kc-check', className)} {...rest} />;
}

export interface ChipProps extends ComponentProps<'button'> {
  /** A chip that stands for a choice shows whether it is chosen. */
  selected?: boolean;
}

/** A small pill: a suggestion, a filter or a removable tag. */
export function Chip({ selected, className, type = 'button', ...rest }: ChipProps) {
  return (
    <button
      type={type}
      className={join('chip', selected && 'on', className)}
      aria-pressed={selected === undefined ? undefined : selected}
      {...rest}
    />
  );
}

/** A framed, padded card. */
export function Card({ className, ...rest }: ComponentProps<'div'>) {
  return <div className={join('kc-card', className)} {...rest} />;
}

export type BannerTone = 'info' | 'success' | 'warning' | 'danger';

export interface BannerProps {
  tone?: BannerTone;
  children: ReactNode;
  /** A button or link at the banner's end. */
  action?: ReactNode;
  className?: string;
  testId?: string;
}

/** A line across a screen that tells the user something about it; problems are alerts. */
export function Banner({ tone = 'info', children, action, className, testId }: BannerProps) {
  return (
    <div className={join('kc-banner', tone, className)} role={tone === 'danger' ? 'alert' : 'status'} data-testid={testId}>
      <div className="kc-banner-text">{children}</div>
      {action && <div className="kc-banner-action">{action}</div>}
    </div>
  );
}
