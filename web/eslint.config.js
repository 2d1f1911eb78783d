import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// Imports run one way: the app (and the entry in src) composes features; a feature uses core and
// its own files; core uses no feature. Where one feature needs another, the app hands it in.
const FEATURES = ['conversation', 'talk', 'settings', 'update', 'agent', 'packs', 'account', 'connectors'];
const DEEPEST = 6;

// A relative import leaves its folder by as many '../' as the file sits deep, so a web top-level
// folder reached in exactly that many steps is another room's file.
function roomBoundaries(room, forbidden, message) {
  return Array.from({ length: DEEPEST }, (_, i) => {
    const depth = i + 1;
    const folders = Array.from({ length: depth - 1 }, () => '*').join('/');
    return {
      files: [`${room}/${folders ? `${folders}/` : ''}*.{ts,tsx}`],
      rules: {
        'no-restricted-imports': [
          'error',
          {
            patterns: [
              {
                regex: `^(\\.\\./){${depth}}(${forbidden.join('|')})(/|$)`,
                message,
              },
            ],
          },
        ],
      },
    };
  });
}

const boundaries = [
  ...FEATURES.flatMap((room) =>
    roomBoundaries(
      room,
      ['app', ...FEATURES.filter((other) => other !== room)],
      `${room} uses core and its own files only; the app hands other features in.`,
    ),
  ),
  ...roomBoundaries('core', ['app', ...FEATURES], 'core uses no feature and not the app.'),
];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  ...boundaries,
  {
    // Page-wide stores tell their screens through the one notifier in core/stores.ts.
    files: ['**/*.{ts,tsx}'],
    ignores: ['core/stores.ts', '**/*.test.{ts,tsx}', '**/*.testkit.{ts,tsx}', 'e2e/**'],
    rules: {
      'no-restricted-syntax': [
        'error',
        {
          selector: "NewExpression[callee.name='Set'] > TSTypeParameterInstantiation > TSFunctionType",
          message: 'A store notifies through Notifier from core/stores.ts, not its own listener set.',
        },
      ],
    },
  },
);
