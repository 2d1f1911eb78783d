export { HomeCard, type HomeCardProps } from './HomeCard';
export { useLightProgress, progressText } from './lightProgress';
