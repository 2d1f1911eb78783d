// Memory and skills: the Memory settings section, the memory manager and the skills library.
export { MemorySection, type MemoryHost } from './memory/MemorySection';
export { MemoryManager, type MemoryProject } from './memory/MemoryManager';
export { SkillsLibrary } from './skills/SkillsLibrary';
export { BackToTop } from './skills/BackToTop';
